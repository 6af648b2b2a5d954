#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program code's floors: state <- link <- transfer <- ui, and the installer beside them, all
# on the platform's interfaces; the update files' library (updatefiles/) stands on nothing. Lists
# every include that points up a floor or into a backend (platform/posix, platform/wx,
# platform/console), or into the simulator from shipped code and the tools, and fails when there
# is one.
# Program code includes no host header, and the interfaces (platform/*.h, platform/ui) no backend.
# No two units outside the tests (a header with its source) use each other, directly or round a
# circle.
# A tool's own main (ferrovane-linkcheck) may pick a backend: it is not program code.
# The build refuses the same includes: each library shows only its own headers, so a header
# whose library is not linked is not found (cmake/LibraryHeaders.cmake). What the build cannot
# see is stated here alone: host headers, a path from the file's own folder, and program code
# naming a host backend, which only a program's start installs.
set -euo pipefail
cd "$(dirname "$0")/.."

interfaces='platform/[A-Za-z]+\.h|platform/ui/[A-Za-z]+\.h'
declare -A allowed=(
  [updatetool/state]="platform/[A-Za-z]+\.h|updatetool/state/"
  # The update files' library (updatefiles/) stands on nothing and may be used from any floor:
  # the version reader knows the simulated receiver's announcement from it, the transfer reads hex
  # digits by its one rule, and the Update command checks both files with its rules.
  [updatetool/link]="platform/[A-Za-z]+\.h|updatetool/(state|link)/|updatefiles/"
  [updatetool/transfer]="$interfaces|updatetool/(state|link|transfer)/|updatefiles/"
  [updatetool/ui]="$interfaces|updatetool/(state|link|transfer|ui)/|updatefiles/"
  [installer]="$interfaces|installer/"
  # Shared by the update tool, the tools, the payload generator and the simulator: it includes
  # none of them, and no platform, so each of them can link it alone.
  [updatefiles]="updatefiles/"
)
bad=0
for floor in "${!allowed[@]}"; do
  while IFS= read -r file; do
    [ "$file" = updatetool/link/LinkCheck.cpp ] && continue
    while IFS= read -r target; do
      if ! [[ "$target" =~ ^(${allowed[$floor]}) ]]; then
        echo "$file includes \"$target\": not allowed on the floor $floor"
        bad=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    # Host headers (<unistd.h>, <sys/...>, <wx/...>) belong to the platform: only the C++ library.
    while IFS= read -r target; do
      if ! [[ "$target" =~ ^[a-z_]+$ ]]; then
        echo "$file includes <$target>: a host header, not allowed on the floor $floor"
        bad=1
      fi
    done < <(sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$file")
  done < <(find "$floor" -maxdepth 1 -name '*.h' -o -maxdepth 1 -name '*.cpp' | sort)
done
# The dialog layer and the service interfaces know no backend: front ends are installed.
while IFS= read -r hit; do
  echo "$hit: an interface includes a backend"
  bad=1
done < <(grep -n -E '^#include "platform/(posix|wx|console)/' platform/*.h platform/ui/*.h platform/ui/*.cpp || true)
# Shipped code, the tools and the payload generator never lean on the simulator: it uses the
# update files' library, not the other way round.
while IFS= read -r hit; do
  echo "$hit: includes the simulator"
  bad=1
done < <(grep -rn -E '^#include "receiver-sim/' platform updatetool installer tools updatefiles || true)
# Includes name a header from the repository's root ("platform/Clock.h") or one beside the file
# ("Clock.h"): a path from the file's own folder ("posix/...", "../") gets past the include folders.
rooted='(platform|updatetool|installer|updatefiles|receiver-sim|tools|tests)/([^".]|\.[^./])*'
while IFS= read -r hit; do
  echo "$hit: a path from the file's folder"
  bad=1
done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "[^"]*/' \
           platform updatetool installer updatefiles receiver-sim tools tests bench packaging |
         grep -v -E ":#include \"$rooted\"" || true)
# Program code reaches a service through the installed ones (platform::serialPorts()), never a
# host backend by name: the program's start installs the host's (runProgram, a tool's main), a
# test its own.
while IFS= read -r hit; do
  echo "$hit: program code names a host backend"
  bad=1
done < <(grep -n -E '\b(installHostServices|hostServices|host(SerialPorts|Clock|Files|Resources|Processes|Power|Threads|PortUsers))\(' \
           updatetool/*/*.h updatetool/*/*.cpp installer/*.h installer/*.cpp platform/ui/*.h platform/ui/*.cpp |
         grep -v '^updatetool/link/LinkCheck.cpp:' || true)
# No two units (a header and its source) that lean on each other: a unit uses another when its
# source includes the other's header. tsort names each loop it finds.
units=$(
  find platform updatetool installer updatefiles receiver-sim tools bench packaging -name '*.cpp' | sort |
  while IFS= read -r source; do
    sed -n 's/^#include "\([^"]*\)\.h".*/\1/p' "$source" | while IFS= read -r header; do
      [ -f "$header.h" ] || header="$(dirname "$source")/$header"
      if [ -f "$header.h" ] && [ "$header" != "${source%.cpp}" ]; then echo "${source%.cpp} $header"; fi
    done
  done
)
while IFS= read -r loop; do
  echo "$loop"
  bad=1
done < <(tsort <<<"$units" 2>&1 >/dev/null |
         sed -e 's/^tsort: -: input contains a loop:/a circle of units, each source including the next one'"'"'s header:/' \
             -e 's/^tsort: /  /')
if ((bad)); then exit 1; fi
echo "every include of the program code stays on its floor or below, and no two units lean on each other"
