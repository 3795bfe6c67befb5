#!/usr/bin/python3
"""Every header a file of the station layer reaches, through every include, as the compiler
finds them: none of them is a header of Qt's widgets or charts, so the station builds and runs
without a window. Takes the build folder that holds compile_commands.json."""
import json
import shlex
import subprocess
import sys

build = sys.argv[1]
entries = [e for e in json.load(open(build + "/compile_commands.json")) if "/src/station/" in e["file"]]
if not entries:
    sys.exit("no file of the station layer in the compile commands")
bad = []
for e in entries:
    args = shlex.split(e["command"]) if "command" in e else e["arguments"]
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        else:
            kept.append(a)
    run = subprocess.run(kept + ["-M"], cwd=e["directory"], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        sys.exit("cannot list the headers of %s: %s" % (e["file"], run.stderr))
    for dep in run.stdout.replace("\\\n", " ").split():
        if "/QtWidgets/" in dep or "/QtCharts/" in dep:
            bad.append("%s reaches %s" % (e["file"].split("/src/")[-1], dep))
print("\n".join(bad) if bad else "%d files of the station layer reach no widget header" % len(entries))
sys.exit(1 if bad else 0)
