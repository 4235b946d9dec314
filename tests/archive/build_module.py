"""Shared by the program tests of archive-writing build scripts: the ZTIR text of a build function that a
test host (build_host.h) calls with the wad object."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support.ztir_builder import ZtirFunction  # noqa: E402


def build_function(name, params):
    """A build function on the shared Function taking the params, whose builtins are called into %r, each
    through one link constant, with objects and arrays built from Python dicts and lists."""
    return ZtirFunction(name, shared_links=True, registers=("r",), params=params)
