#include <gtest/gtest.h>

TEST(Remesh, Placeholder) {}
