// The precondition of the suites that draw: the windows run on an X server (under Xvfb in the
// test run), not on the offscreen platform.
#pragma once

#include <QtCore/QLatin1String>
#include <QtGui/QGuiApplication>

#include <boost/test/unit_test.hpp>

inline bool on_x_server() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

struct On_X_Server {
    boost::test_tools::assertion_result operator()(boost::unit_test::test_unit_id) const {
        return on_x_server();
    }
};
