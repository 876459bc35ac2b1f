#include "travik_label.h"
