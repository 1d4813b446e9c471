// tests/gfx/display_test.cpp: a known frame through every driver to the monitor's decoded picture.
#include <gtest/gtest.h>
