/*
 * Constructing a window publishes it through the global frm_ifc_view with a central widget ready,
 * and destroying it nulls that pointer.
 */
#include "app/Ifc_view_3d.h"

#include <boost/test/unit_test.hpp>

BOOST_AUTO_TEST_SUITE(main_window)

BOOST_AUTO_TEST_CASE(the_window_is_the_one_instance_while_it_lives) {
    {
        Tfrm_ifc_view window;
        BOOST_TEST(frm_ifc_view == &window);
        BOOST_TEST(window.centralWidget() != nullptr);
    }
    BOOST_TEST(frm_ifc_view == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
