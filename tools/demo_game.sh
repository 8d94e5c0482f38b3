#!/bin/sh
# A stand-in for the game in the demo's "system" folder: it shows how the patcher started it and
# leaves the same lines in started.txt beside it.
{
  echo "korvantis.exe (demo stand-in) started in $(pwd)"
  echo "command line: $*"
} | tee started.txt.part
mv started.txt.part started.txt
