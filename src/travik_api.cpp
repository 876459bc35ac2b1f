#include "travik_api.h"
