// Program entry of the runtime.
#include "app/app.h"

int main(int argc, char** argv) { return zt::ProgramMain(argc, argv); }
