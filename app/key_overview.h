#pragma once

#include <QList>
#include <QString>

class QAction;

// A short German overview of every command and key: the ways to reach the
// commands, then each command of the picture's context menu with its key,
// taken from the commands themselves so that it never goes stale.
QString KeyOverviewText(const QList<QAction*>& commands);
