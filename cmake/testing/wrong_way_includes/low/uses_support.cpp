#include "testing/support.h"
#include "low/low.h"
