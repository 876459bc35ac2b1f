#include "travik_math.h"
