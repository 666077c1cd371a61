// The host's commands. Each takes the words after the command name, prints
// its report on standard output and throws HostError on failure (the caller
// prints it and exits with status 2).
#pragma once

#include <string>
#include <vector>

struct HostOptions {
    std::string pluginPath;  // empty: look beside this program, then the usual folders
};

void runInfo(const HostOptions& options, const std::vector<std::string>& arguments);
void runRender(const HostOptions& options, const std::vector<std::string>& arguments);
void runSpectrogram(const HostOptions& options, const std::vector<std::string>& arguments);
void runDemo(const HostOptions& options, const std::vector<std::string>& arguments);
void runScreenshot(const HostOptions& options, const std::vector<std::string>& arguments);
void runGui(const HostOptions& options, const std::vector<std::string>& arguments);

class PluginInstance;
// The plug-in's editor as it looks with the plug-in's current settings, drawn
// without a window and written as a PNG. Throws HostError.
void writeEditorPicture(PluginInstance& plugin, const std::string& path);

extern const char* const kUsage;
