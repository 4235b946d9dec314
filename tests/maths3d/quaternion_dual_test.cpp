#include "maths3d_test_support.h"
