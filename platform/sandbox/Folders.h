#pragma once
// Folders and files of the device by path, as the seeding of a simulated
// camera and the tests' fixtures make and look at them.

#include <string>
#include <vector>

namespace vt {

// Creates the folder and its parents; true when it is a folder afterwards.
// Otherwise *p_pstrError (when given) says why, in one line naming the
// path that could not be made.
bool makeDirs(const std::string& p_strPath, std::string* p_pstrError = nullptr);
bool isFolder(const std::string& p_strPath);
bool fileExists(const std::string& p_strPath);

// The whole file, byte for byte. The first form is false when the file
// cannot be opened (errno says why); the second is then empty.
bool readFile(const std::string& p_strPath, std::string& p_strBytes);
std::string readFile(const std::string& p_strPath);

// The lines of a text (a file's, a program's output) without their line
// feeds. A last line without one is a line too; an empty text has none.
std::vector<std::string> textLines(const std::string& p_strText);

}  // namespace vt
