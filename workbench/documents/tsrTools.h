// The recent and pinned file lists of the document kinds, and the copy of a folder tree. A list
// file is UTF-8 text with a byte order mark, one full path per line, newest first, at most 50
// lines. Paths are compared exactly: on Linux two paths that differ in case are two files. The
// list routines never raise: each returns "" when it did its work, else why it left the list as
// it was.
#pragma once

#include <string>

#include "platform/data/rtlMemDataSet.h"

inline constexpr int kFileListLimit = 50;

// Puts APath at the top of the list in AListFile, or removes it when its file does not exist.
// Runs of "//" in both paths become one "/". Records nothing for a path whose bare file name
// (without extension, trimmed) is empty or begins with "{", or whose folder name (trimmed) is
// exactly "tmp" or "temp". The list file and its folders are made when missing; the oldest entries
// beyond the limit are dropped.
std::string AddToFileList(const std::string& AListFile, const std::string& APath);

// Takes APath out of the list; a path not in the list leaves the file untouched.
std::string RemoveFromFileList(const std::string& AListFile, const std::string& APath);

// Closes ATable, defines it anew with the wide-string fields "FileName" (500) and "FilePath"
// (1000, the folder with its trailing "/"), and fills it with the list in order, positioned on the
// first record. Paths whose files are gone stay in the table. When the list cannot be read, the
// table stays closed.
std::string LoadFileListToTable(rtl::TMemDataSet& ATable, const std::string& AListFile);

// Makes ATarget (with its parents) and copies into it every file of ASource (overwriting) and,
// recursively, every folder; symbolic links are not followed. Raises
// std::filesystem::filesystem_error.
void CopyFolder(const std::string& ASource, const std::string& ATarget);
