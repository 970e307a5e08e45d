#pragma once
// Every registry key and value the program touches, by name. This table is the contract between
// the windows that own the values: each name is spelled here once and used from here.
//
// All values are REG_SZ. Numbers are decimal text with an optional minus sign, two-state values
// "1" / "0" (CheckAssociate: "True" / "False"), window states "wsMaximized" or "". An absent or
// empty value means nothing is stored and the reader keeps its built-in default.
//
// The constants are plain character arrays so they pass both as std::string_view and as QString.

namespace kx::settings_store::names {

// ---- HKEY_CURRENT_USER ---------------------------------------------------------------------

// The settings root; every value the program owns lies in it or in one of its three subkeys.
inline constexpr char SettingsRoot[] = "SOFTWARE\\Qel\\Kestrix v2.0";

// Subkeys of the root holding history lists: values "0", "1", ... oldest first.
inline constexpr char HistoryFolder[] = "SOFTWARE\\Qel\\Kestrix v2.0\\HistoryFolder"; // 0..9
inline constexpr char HistoryDir[] = "SOFTWARE\\Qel\\Kestrix v2.0\\HistoryDir";       // 0..9
inline constexpr char HistoryUnzipFiles[] =
    "SOFTWARE\\Qel\\Kestrix v2.0\\HistoryUnzipFiles"; // 0..2
inline constexpr int HistoryFolderCapacity = 10;
inline constexpr int HistoryDirCapacity = 10;
inline constexpr int HistoryUnzipFilesCapacity = 3;

// Main window bounds and state, written on closing, read at start-up.
inline constexpr char MainTop[] = "MainTop";
inline constexpr char MainLeft[] = "MainLeft";
inline constexpr char MainWidth[] = "MainWidth";
inline constexpr char MainHeight[] = "MainHeight";
inline constexpr char MainWindowState[] = "MainWindowState";

// Main list column widths, columns 0 to 5; built-in defaults 180, 140, 60, 48, 70, 300.
inline constexpr char WidthName[] = "WidthName";
inline constexpr char WidthModified[] = "WidthModified";
inline constexpr char WidthSize[] = "WidthSize";
inline constexpr char WidthRatio[] = "WidthRatio";
inline constexpr char WidthPacked[] = "WidthPacked";
inline constexpr char WidthPath[] = "WidthPath";

// The program folder with its trailing separator, written on every closing, never read.
inline constexpr char RootDir[] = "RootDir";

// Settings window.
inline constexpr char RadioBtnMainScreen[] = "RadioBtnMainScreen"; // "0" last position, "1" normal
inline constexpr char MainListFontName[] = "MainListFontName";
inline constexpr char MainListFontSize[] = "MainListFontSize";
inline constexpr char SettingsWidth[] = "SettingsWidth";
inline constexpr char SettingsHeight[] = "SettingsHeight";
inline constexpr char CheckAutoSize[] = "CheckAutoSize";       // on only for exactly "1"
inline constexpr char CheckContextMenu[] = "CheckContextMenu"; // anything but "0" is checked
inline constexpr char CheckAssociate[] = "CheckAssociate";     // only "False" skips the check

// Add-files window and add options.
inline constexpr char CheckKeepAboveSet[] = "CheckKeepAboveSet";         // checked only for "1"
inline constexpr char CheckAddWithDir[] = "CheckAddWithDir";             // unchecked only for "0"
inline constexpr char CheckOverwriteWithNew[] = "CheckOverwriteWithNew"; // unchecked only for "0"
inline constexpr char IndexOfCompressRatio[] = "IndexOfCompressRatio";   // -1 when none chosen

// Extract-target folder window.
inline constexpr char LastDirectory[] = "Last Directory";
inline constexpr char DirTop[] = "DirTop";
inline constexpr char DirLeft[] = "DirLeft";
inline constexpr char DirWidth[] = "DirWidth";
inline constexpr char DirHeight[] = "DirHeight";
inline constexpr char DirWindowState[] = "DirWindowState";
inline constexpr char DirWidthOfShellTree[] = "DirWidthOfShellTree";

// Stored texts with a fixed meaning.
inline constexpr char StateMaximized[] = "wsMaximized";
inline constexpr char On[] = "1";
inline constexpr char Off[] = "0";
inline constexpr char AssociateYes[] = "True";
inline constexpr char AssociateNo[] = "False";

// ---- HKEY_CLASSES_ROOT (default values) -------------------------------------------------------

// ".zip" -> "Qel Kestrix v2.0"; the type key -> "Zip".
inline constexpr char ZipExtension[] = ".zip";
inline constexpr char TypeKey[] = "Qel Kestrix v2.0";
inline constexpr char TypeDescription[] = "Zip";
// Under the type key: the program file path + "," + icon index 0.
inline constexpr char DefaultIconKey[] = "Qel Kestrix v2.0\\DefaultIcon";
// Under the type key: "&Open".
inline constexpr char ShellOpenKey[] = "Qel Kestrix v2.0\\Shell\\Open";
inline constexpr char ShellOpenCaption[] = "&Open";
// Under the type key: a double quote, the program file path, then the six characters `" "%1"`.
inline constexpr char ShellOpenCommandKey[] = "Qel Kestrix v2.0\\Shell\\Open\\Command";
inline constexpr char OpenCommandTail[] = "\" \"%1\"";
// "CLSID\" + a class identifier: the display name of a shell folder; read only.
inline constexpr char ClsidPrefix[] = "CLSID\\";

// The unnamed default value.
inline constexpr char DefaultValue[] = "";

} // namespace kx::settings_store::names
