// Configuration files: the system and "Windows" directories and reading an ini-style entry.
#pragma once

namespace platform {

// The "system directory" of the configuration files (an environment-configurable folder).
int getSystemDirectory(char* buffer, int size);
// The "Windows directory", the folder of the system's own ini files: on this layer the same
// folder as the system directory. Same buffer rules.
int getWindowsDirectory(char* buffer, int size);
// Reads one entry of an ini-style file; returns the length copied.
int readIniString(const char* section, const char* key, const char* defaultValue,
                  char* buffer, int size, const char* filePath);

}  // namespace platform
