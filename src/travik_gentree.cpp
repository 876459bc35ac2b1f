#include "travik_gentree.h"
