// The source of the target that makes the test programs' precompiled Boost.Test header
// (tessaline_test_pch in cmake/Tessaline.cmake); it holds no code of its own.
