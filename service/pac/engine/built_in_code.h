// The engine's self-hosted code as the build compiled it (see compile_built_in_code.cpp),
// built into the module that starts the engine.
#pragma once

#include "service/pac/engine/pac_engine.h"

// Empty when the build's engine could not tag what it compiled.
EngineBuiltInCode engine_built_in_code();
