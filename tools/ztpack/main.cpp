// ztpack: builds a game archive from a project file.
//
//   ztpack PROJECT.json -o GAME.wad [--cache DIR]
//   ztpack --list-fields
#include "ztpack/resource_kinds.h"
#include "ztpack/ztpack_main.h"

int main(int argc, char** argv) { return zt::RunZtpack(argc, argv, zt::BuiltinResourceKinds()); }
