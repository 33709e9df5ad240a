#pragma once
// The engine's ground floor: objects, components, transforms, scenes, the
// frame loop and time, events, routines, handles, log, random, preferences.
#include "platform/core/engine.h"
#include "platform/core/event.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/prefs.h"
#include "platform/core/program_run.h"
#include "platform/core/random.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/core/run_settings.h"
#include "platform/core/single_instance.h"
