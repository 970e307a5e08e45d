/*
 * Produces the text each file manager needs for one menu action: a Dolphin service-menu file, a
 * Nautilus script or a Thunar uca.xml element, together with the escapers those formats need.
 * Add-to entries hand the selected paths to the shell program from addToProgram, which picks the
 * archive name and execs Kestrix. Extract entries pass the one selected file straight after the
 * extract marker. Quoting is layered: the shell text is first quoted for the shell or the Exec
 * line, then escaped for the enclosing file format.
 */
#include "platform/contextmenu/FileManagerTexts.h"

namespace kx::contextmenu {
namespace {

const QString kAddToMarker = QStringLiteral("6AprQelKestrixAddToQelAddedTo");
const QString kExtractMarker = QStringLiteral("6AprQelKestrixAddToQelExtract");

// Starts the program in $P with the add-to request for the absolute paths in "$@". The first
// item's trailing slashes go, then its folder and name are split; leading dots belong to the
// name, so ".bashrc" keeps all of it and "a.tar.gz" loses ".gz".
QString addToProgram() {
  // Example: "/home/u/a.tar.gz/" loses its slash, giving d=/home/u, b=a.tar.gz, l empty,
  // r=a.tar.gz and the archive /home/u/a.tar.zip. An item with no slash uses d=. instead. arg()
  // fills only %1 with the marker, because the shell's other % signs are not followed by a digit.
  return QStringLiteral("f=$1; while :; do case $f in ?*/) f=${f%/};; *) break;; esac; done; "
                        "case $f in */*) d=${f%/*};; *) d=.;; esac; "
                        "b=${f##*/}; l=${b%%[!.]*}; r=${b#\"$l\"}; "
                        "exec \"$P\" \"%1$d/$l${r%.*}.zip\" \"$@\"")
      .arg(kAddToMarker);
}

QString percentDoubled(QString text) {
  // Thunar reads % as the start of a field code such as %F, so a literal % is doubled.
  return text.replace('%', QLatin1String("%%"));
}

} // namespace

QString shellQuote(const QString& text) {
  QString quoted = text;
  // it's becomes 'it'\''s': the quote closes, an escaped quote follows, and quoting reopens.
  quoted.replace('\'', QLatin1String("'\\''"));
  return '\'' + quoted + '\'';
}

QString desktopExecArgument(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      out += '\\';
    // A literal % would otherwise be read as an Exec field code.
    if (c == '%')
      out += '%';
    out += c;
  }
  return out + '"';
}

QString desktopValue(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == '\\')
      out += QLatin1String("\\\\");
    else if (c == '\n')
      out += QLatin1String("\\n");
    else if (c == '\t')
      out += QLatin1String("\\t");
    else if (c == '\r')
      out += QLatin1String("\\r");
    else
      out += c;
  }
  return out;
}

QString xmlText(const QString& text) {
  return text.toHtmlEscaped();
}

QString dolphinFileName(const MenuAction& action) {
  return QLatin1String(kIdPrefix) + action.id + QLatin1String(".desktop");
}

QString thunarId(const MenuAction& action) {
  return QLatin1String(kIdPrefix) + action.id;
}

QString dolphinServiceMenu(const MenuAction& action, const QString& program) {
  const bool addTo = action.request == Request::AddTo;
  const QString exec =
      addTo ? QStringLiteral("/bin/sh -c %1 sh %2 %F")
                  .arg(desktopExecArgument(QStringLiteral("P=$1; shift; ") + addToProgram()),
                       desktopExecArgument(program))
            : QStringLiteral("%1 %2 %f").arg(desktopExecArgument(program), kExtractMarker);
  // "all/all" covers files and folders alike.
  const QString types =
      action.mimeTypes.isEmpty() ? QStringLiteral("all/all;") : action.mimeTypes.join(';') + ';';
  QString text = QStringLiteral("# Kestrix's \"%1\" entry; regsvr32.exe /u in Kestrix's system "
                                "folder removes it.\n")
                     .arg(desktopValue(action.title));
  text += QStringLiteral("[Desktop Entry]\nType=Service\n");
  text += QStringLiteral("X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n");
  text += QStringLiteral("MimeType=%1\n").arg(types);
  text += QStringLiteral("Actions=%1;\n").arg(action.id);
  // Extract is offered only when exactly one item is selected.
  if (!addTo)
    text += QStringLiteral("X-KDE-MinNumberOfUrls=1\nX-KDE-MaxNumberOfUrls=1\n");
  text += QStringLiteral("%1=%2\n\n").arg(QLatin1String(kDolphinMarkerKey), action.id);
  text += QStringLiteral("[Desktop Action %1]\n").arg(action.id);
  text += QStringLiteral("Name=%1\n").arg(desktopValue(action.title));
  if (!action.icon.isEmpty())
    text += QStringLiteral("Icon=%1\n").arg(desktopValue(action.icon));
  // desktopValue runs after Exec quoting, so the backslashes added by desktopExecArgument are
  // doubled again, as the key file's own escaping requires.
  text += QStringLiteral("Exec=%1\n").arg(desktopValue(exec));
  return text;
}

QString nautilusScript(const MenuAction& action, const QString& program) {
  QString text = QStringLiteral("#!/bin/sh\n");
  text += QLatin1String(kScriptMarker) + action.id + '\n';
  text += QStringLiteral("# Kestrix's \"%1\" entry; regsvr32.exe /u in Kestrix's system folder "
                         "removes it.\n")
              .arg(action.title);
  text += QStringLiteral("P=%1\n").arg(shellQuote(program));
  // Without a selection the script does nothing.
  text += QStringLiteral("[ $# -gt 0 ] || exit 0\n");
  if (action.request == Request::AddTo) {
    // Nautilus gives names relative to the current folder; Kestrix gets full paths.
    text += QStringLiteral(
        "for a do case $a in /*) ;; *) a=$PWD/$a;; esac; set -- \"$@\" \"$a\"; shift; done\n");
    text += addToProgram() + '\n';
  } else {
    // Only the first selected name is used.
    text += QStringLiteral("case $1 in /*) a=$1;; *) a=$PWD/$1;; esac\n");
    text += QStringLiteral("exec \"$P\" %1 \"$a\"\n").arg(kExtractMarker);
  }
  return text;
}

QString thunarAction(const MenuAction& action, const QString& program) {
  const bool addTo = action.request == Request::AddTo;
  // Same commands as the Dolphin entry, but with shell quoting, and with % doubled for Thunar.
  const QString command =
      addTo ? QStringLiteral("/bin/sh -c %1 sh %2 %F")
                  .arg(percentDoubled(shellQuote(QStringLiteral("P=$1; shift; ") + addToProgram())),
                       percentDoubled(shellQuote(program)))
            : QStringLiteral("%1 %2 %f").arg(percentDoubled(shellQuote(program)), kExtractMarker);
  const QString patterns =
      action.patterns.isEmpty() ? QStringLiteral("*") : action.patterns.join(';');
  QString text = QStringLiteral("<action>\n");
  text += QStringLiteral("\t<icon>%1</icon>\n").arg(xmlText(action.icon));
  text += QStringLiteral("\t<name>%1</name>\n").arg(xmlText(action.title));
  text += QStringLiteral("\t<submenu></submenu>\n");
  text += QStringLiteral("\t<unique-id>%1</unique-id>\n").arg(thunarId(action));
  text += QStringLiteral("\t<command>%1</command>\n").arg(xmlText(command));
  text += QStringLiteral("\t<description>Kestrix</description>\n");
  // "*" allows any number of selected items; "1" allows exactly one.
  text += QStringLiteral("\t<range>%1</range>\n").arg(addTo ? QStringLiteral("*") : "1");
  text += QStringLiteral("\t<patterns>%1</patterns>\n").arg(xmlText(patterns));
  // An add-to action without Types shows for folders and every file kind; any other action shows
  // only for other-files.
  if (addTo && action.mimeTypes.isEmpty())
    text += QStringLiteral("\t<directories/>\n\t<audio-files/>\n\t<image-files/>\n"
                           "\t<other-files/>\n\t<text-files/>\n\t<video-files/>\n");
  else
    text += QStringLiteral("\t<other-files/>\n");
  text += QStringLiteral("</action>\n");
  return text;
}

} // namespace kx::contextmenu
