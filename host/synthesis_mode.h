// The plug-in's synthesis mode (Classic or Clean), which is no parameter: the
// host reads and sets it through the program chunk, exactly as a DAW keeps it
// in a project and restores it.
#pragma once

#include <string>

class PluginInstance;

// "classic" or "clean"; empty when the plug-in's chunk carries no mode (an
// older plug-in, or one without program chunks).
std::string readSynthesisMode(PluginInstance& plugin);

// Sets the mode by name ("classic" or "clean"): reads the plug-in's chunk,
// changes the mode and hands the chunk back. Throws HostError for another
// name, a plug-in without modes, or a chunk the plug-in refuses.
void setSynthesisMode(PluginInstance& plugin, const std::string& name);
