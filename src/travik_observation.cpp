#include "travik_observation.h"
