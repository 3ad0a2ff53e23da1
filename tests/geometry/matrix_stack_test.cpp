/*
 * Checks that a push duplicates the top matrix, so later changes leave the saved one alone until a
 * pop brings it back, and that a reset or a push on an emptied stack gives an identity.
 */
#include "geometry/matrix_stack.h"

#include <boost/test/unit_test.hpp>

using OpenGL::MatrixStack;
using OpenGL::Vector3d;

BOOST_AUTO_TEST_SUITE(matrix_stack)

BOOST_AUTO_TEST_CASE(push_copies_the_top_and_pop_restores_it) {
    MatrixStack stack;
    BOOST_TEST(stack.size() == 1u);
    stack.top().translate(1, 2, 3);
    stack.push_top();
    stack.top().scale(2, 2, 2);
    BOOST_TEST(stack.size() == 2u);
    // The scale reaches the point before the move does: 1 * 2 + 1 = 3, where the other order would
    // give 4.
    BOOST_TEST(stack.top().transformed_point(Vector3d(1, 1, 1)).x == 3.0);
    stack.pop();
    BOOST_TEST(stack.top().transformed_point(Vector3d(1, 1, 1)).x == 2.0);
}

BOOST_AUTO_TEST_CASE(reset_leaves_one_identity_and_pop_of_empty_does_nothing) {
    MatrixStack stack;
    stack.top().translate(5, 0, 0);
    stack.push_top();
    stack.push_top();
    stack.reset();
    BOOST_TEST(stack.size() == 1u);
    BOOST_TEST((stack.top() == OpenGL::Matrix()));
    stack.pop();
    stack.pop();
    BOOST_TEST(stack.size() == 0u);
    stack.push_top(); // an emptied stack starts again from the identity
    BOOST_TEST((stack.top() == OpenGL::Matrix()));
}

BOOST_AUTO_TEST_SUITE_END()
