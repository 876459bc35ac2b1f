// The travik program: everything it does lives in the library's driver.
#include "travik_api.h"

int main(int argc, char** argv) { return travik_main(argc, argv); }
