/*
 * Builds HTML for a help text: a paragraph, then a table with three fixed rows for ways to reach
 * commands and one row per command. Row escapes both cells as HTML. KeysOf joins a command's
 * shortcuts in the platform's native notation. Separators and commands without text are skipped.
 * Submenus get a fixed note, and commands without any shortcut get no row.
 */
#include "key_overview.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

QString Row(const QString& what, const QString& keys)
{
    return QString("<tr><td>%1</td><td style=\"padding-left: 16px; white-space: nowrap\"><b>%2</b></td></tr>")
        .arg(what.toHtmlEscaped(), keys.toHtmlEscaped());
}

QString KeysOf(const QAction* command)
{
    QStringList keys;
    // Two shortcuts, such as Ctrl+S and F2, give "Ctrl+S, F2".
    for (const QKeySequence& key : command->shortcuts())
        keys << key.toString(QKeySequence::NativeText);
    return keys.join(", ");
}

} // namespace

QString KeyOverviewText(const QList<QAction*>& commands)
{
    QString rows = Row("Neues Bild (im Feld „Faktor“)", "Eingabetaste") +
                   Row("Kontextmenü mit allen Befehlen", "Rechte Maustaste auf dem Bild") +
                   Row("Vollbild ein und aus", "Doppelklick auf das Bild");
    for (const QAction* command : commands) {
        if (command->isSeparator() || command->text().isEmpty())
            continue;
        // The text is copied before '&' is removed, so the command's own text is left unchanged;
        // "&Speichern" becomes "Speichern".
        const QString name = QString(command->text()).remove('&');
        if (command->menu())
            rows += Row(name, "Untermenü im Kontextmenü");
        else if (!command->shortcuts().isEmpty())
            rows += Row(name, KeysOf(command));
    }
    return "<p>Fluxel zeichnet Wolken und lässt ihre Farben rotieren. Die Befehle und ihre Tasten:</p><table>" + rows +
           "</table>";
}
