#!/usr/bin/env bash
# Runs every model script and checks what each one wrote. Needs Blender (tools/models/setup.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if ! command -v blender >/dev/null 2>&1; then
  echo "build_all: blender is not installed; run tools/models/setup.sh" >&2
  exit 1
fi

# model script, the file it writes, what the game relies on finding in it, and (optionally) its
# triangle budget; a script of "-" wrote the file along with the line above
models=(
  "girl.py|Girl.glb|Hips,Spine,Chest,Neck,Head,Crown,Shoulder.L,UpperArm.L,LowerArm.L,Hand.L,Shoulder.R,UpperArm.R,LowerArm.R,Hand.R,UpperLeg.L,LowerLeg.L,Foot.L,UpperLeg.R,LowerLeg.R,Foot.R|Idle,Run,Hang,Swing,Fail,FallBack,Walk|Skin,Hair,Eyes,Dress"
  "pickups.py|FabricBolt.glb||Spin|Fabric,FabricEdge|3000"
  "-|ColorGem.glb||Spin|Pickup|3000"
  "blades.py|Saw.glb|||Steel,Hub,Rail|3000"
  "-|Guillotine.glb|||Wood,Frame,Steel|3000"
  "wall.py|Wall.glb|||Wall|3000"
  "swing.py|Swing.glb|||Wood|3000"
  "-|SwingSeat.glb|||Rope,SeatCushion|3000"
  "gate.py|Gate.glb||Open,Closed|Gold,White,Pink|3000"
  "searchlight.py|Searchlight.glb||Light|Beam|3000"
  "crown.py|Crown.glb|||Gold,Gem|3000"
  "decor.py|FlowerPot.glb|||Pot,Leaves|3000"
  "-|LampPost.glb|||Post,Glass|3000"
  "-|Hedge.glb|||Leaves|3000"
  "-|Flag.glb|||Cloth|3000"
  "-|RibbonArch.glb|||Arch,Ribbon|3000"
)

for entry in "${models[@]}"; do
  IFS='|' read -r script file bones clips materials budget <<<"$entry"
  if [ "$script" != "-" ]; then
    echo "build_all: $script"
    log="$(mktemp)"
    status=0
    blender -b --factory-startup --python-exit-code 1 --python "$here/$script" >"$log" 2>&1 || status=$?
    grep -e "^error" -e "^check" -e "^girl" -e "Traceback" -e "Error:" "$log" | grep -v Draco || true
    rm -f "$log"
    if [ "$status" -ne 0 ]; then
      echo "build_all: $script failed (exit $status)" >&2
      exit 1
    fi
  fi
  out="$root/assets/Models/$file"
  python3 "$here/inspect_glb.py" "$out" --require-bones "$bones" --require-clips "$clips" \
    --require-materials "$materials" --max-triangles "${budget:-8000}" --max-influences 4 >/dev/null
  echo "build_all: $file ok ($(stat -c %s "$out") bytes)"
done
