#pragma once
// The studio framework's entry point for the executable.
namespace Prototype {
// Registers the framework's types (audio, vibration, scene loading) for data files.
void RegisterPrototypeTypes();
}  // namespace Prototype
