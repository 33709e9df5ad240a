#!/usr/bin/env bash
# Runs every model script and checks what each one wrote. Needs Blender (tools/models/setup.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if ! command -v blender >/dev/null 2>&1; then
  echo "build_all: blender is not installed; run tools/models/setup.sh" >&2
  exit 1
fi

girl_bones="Hips,Spine,Chest,Neck,Head,Crown,Shoulder.L,UpperArm.L,LowerArm.L,Hand.L,Shoulder.R,UpperArm.R,LowerArm.R,Hand.R,UpperLeg.L,LowerLeg.L,Foot.L,UpperLeg.R,LowerLeg.R,Foot.R"
girl_clips="Idle,Run,Hang,Swing,Fail,FallBack,Walk"
man_bones="Hips,Spine,Chest,Neck,Head,Shoulder.L,UpperArm.L,LowerArm.L,Hand.L,Shoulder.R,UpperArm.R,LowerArm.R,Hand.R,UpperLeg.L,LowerLeg.L,Foot.L,UpperLeg.R,LowerLeg.R,Foot.R"

# model script and its arguments, the file it writes, what the game relies on finding in it, and
# (optionally) its triangle budget; a script of "-" wrote the file along with the line above
models=(
  "girl.py|Girl.glb|$girl_bones|$girl_clips|Skin,Hair,Eyes,Dress"
  "girl.py --look mila|Girl2.glb|$girl_bones|$girl_clips|Skin,Hair,Eyes,Dress"
  "girl.py --look amara|Girl3.glb|$girl_bones|$girl_clips|Skin,Hair,Eyes,Dress"
  "girl.py --look rosa|Girl4.glb|$girl_bones|$girl_clips|Skin,Hair,Eyes,Dress"
  "girl.py --look yuna|Girl5.glb|$girl_bones|$girl_clips|Skin,Hair,Eyes,Dress"
  "girl.py --look zoe|Girl6.glb|$girl_bones|$girl_clips|Skin,Hair,Eyes,Dress"
  "girl.py --look lena|Girl7.glb|$girl_bones|$girl_clips|Skin,Hair,Eyes,Dress"
  "hair_girl.py|HairGirl.glb|Hips,Spine,Chest,Neck,Head,Hand.L,Hand.R|Idle,Run,Hang,Swing,Fail|Skin,Hair,Dress"
  "footman.py|Footman.glb|$man_bones,HandGrip.R|Idle,Clapping,Moving,PickUpDress,WalkHolding|Livery,Trim,Skin,Gloves,Hair,Shoes"
  "frac.py|Frac.glb|$man_bones,CrownHold.R|Idle,IdleWithCrown,OnWalk,OnGiveCrown,FullTurn|Coat,Shirt,Tie,Skin,Hair,Shoes"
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
  IFS='|' read -r command file bones clips materials budget <<<"$entry"
  read -r -a words <<<"$command"
  script="${words[0]}"
  if [ "$script" != "-" ]; then
    echo "build_all: $command"
    log="$(mktemp)"
    status=0
    blender -b --factory-startup --python-exit-code 1 --python "$here/$script" -- "${words[@]:1}" >"$log" 2>&1 \
      || status=$?
    grep -E -e "^(error|check|girl|footman|frac)" -e "Traceback" -e "Error:" "$log" | grep -v Draco || true
    rm -f "$log"
    if [ "$status" -ne 0 ]; then
      echo "build_all: $command failed (exit $status)" >&2
      exit 1
    fi
  fi
  out="$root/assets/Models/$file"
  python3 "$here/inspect_glb.py" "$out" --require-bones "$bones" --require-clips "$clips" \
    --require-materials "$materials" --max-triangles "${budget:-8000}" --max-influences 4 >/dev/null
  # every girl must play under the default girl's animator: the same joints, clips and lengths
  if [ "$script" = "girl.py" ] && [ "$file" != "Girl.glb" ]; then
    python3 "$here/compare_rig.py" "$root/assets/Models/Girl.glb" "$out" --materials Dress
  fi
  echo "build_all: $file ok ($(stat -c %s "$out") bytes)"
done
