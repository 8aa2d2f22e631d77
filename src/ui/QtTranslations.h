#pragma once
// Qt's own Chinese texts for its standard dialogs and buttons (是/否/确定/取消, the file pickers).

class QCoreApplication;
class QTranslator;

namespace sq {

// Loads Qt's zh_CN translations (Debian qt6-translations-l10n) into app and returns the installed
// translator (owned by app). nullptr when they are not installed; the dialogs then keep Qt's English.
QTranslator* installQtTranslations(QCoreApplication& app);

} // namespace sq
