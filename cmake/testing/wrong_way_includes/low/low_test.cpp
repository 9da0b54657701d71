#include "high/high.h"
#include "testing/support.h"
