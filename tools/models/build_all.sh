#!/usr/bin/env bash
# Runs every model script and checks what each one wrote. Needs Blender (tools/models/setup.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if ! command -v blender >/dev/null 2>&1; then
  echo "build_all: blender is not installed; run tools/models/setup.sh" >&2
  exit 1
fi

# model script, the file it writes, and what the game relies on finding in it
models=(
  "girl.py|Girl.glb|Hips,Spine,Chest,Neck,Head,Crown,Shoulder.L,UpperArm.L,LowerArm.L,Hand.L,Shoulder.R,UpperArm.R,LowerArm.R,Hand.R,UpperLeg.L,LowerLeg.L,Foot.L,UpperLeg.R,LowerLeg.R,Foot.R|Idle,Run,Hang,Swing,Fail,FallBack,Walk|Skin,Hair,Eyes,Dress"
  "hair_girl.py|HairGirl.glb|Hips,Spine,Chest,Neck,Head,Hand.L,Hand.R|Idle,Run,Hang,Swing,Fail|Skin,Hair,Dress"
)

for entry in "${models[@]}"; do
  IFS='|' read -r script file bones clips materials <<<"$entry"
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
  out="$root/assets/Models/$file"
  python3 "$here/inspect_glb.py" "$out" --require-bones "$bones" --require-clips "$clips" \
    --require-materials "$materials" --max-triangles 8000 --max-influences 4 >/dev/null
  echo "build_all: $file ok ($(stat -c %s "$out") bytes)"
done
