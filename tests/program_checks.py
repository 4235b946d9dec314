"""Shared by the tests that run the real program: failures collected by name, and ZTIR text assembled into
modules with ztasm."""
import os
import subprocess

failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def assemble(ztasm, folder, name, text):
    source = os.path.join(folder, name + ".zasm")
    module = os.path.join(folder, name + ".ztir")
    with open(source, "w") as f:
        f.write(text)
    subprocess.run([ztasm, source, "-o", module], check=True, capture_output=True)
    return module
