/*
 * Holds the settings of outside text services and runs them from a window. The constructor builds
 * the controls, connects them and loads the key box. openWindow fills the controls from the store
 * and records a fingerprint. closeEvent saves them back and emits closedWithChanges when the
 * fingerprint has changed. selection() turns the controls into a ServiceSelection, which runSample
 * and processFolder pass to runSelectedService on a worker thread, with a stop test over m_stop
 * and m_cancel. m_busy keeps the two runs from overlapping. The key box holds a separate stored
 * key per rewriting type; refreshKeyBox and writeKeyBox move it to and from the store, and
 * m_refreshingKey keeps loads from being taken as edits.
 */
#include "ui/TextServiceWindow.h"

#include "app/Platform.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "article/ArticleFiles.h"
#include "services/FolderProcessing.h"
#include "services/TextServiceSettings.h"
#include "support/TextModel.h"
#include "ui/ControlPersistence.h"
#include "ui/HoverHelp.h"
#include "ui/OffUiThread.h"
#include "ui/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace sq {

namespace {

const QString kFolderIdle = QStringLiteral(" 选择本地目录批量处理..");
const QString kSampleIdle = QStringLiteral("开始调用");

QString sectionName()
{
    return toQ(sectionTextServices());
}

// The key the key box holds for a rewriting type (0 5118 word replacement, 1 5118 rewriting, 2 Quenby).
std::string rewriteKeyName(int type)
{
    // Any type other than 1 or 2, including the −1 of an empty combo box, gets the
    // word-replacement key name.
    return fromQ(type == 2   ? QStringLiteral("Quenby秘钥")
                 : type == 1 ? QStringLiteral("5118智能改写APIKey")
                             : QStringLiteral("5118智能换词APIKey"));
}

QString boxText(const QWidget* w)
{
    // Controls that are neither line edits nor plain text edits give an empty string, and
    // setBoxText ignores them.
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->toPlainText();
    return QString();
}

// A failure's reason for a message box: a service's error page can be long, its start tells enough.
QString shownReason(const std::string& reason)
{
    constexpr int kShownChars = 600;
    const QString text = toQ(reason);
    // Example: a 1000-character reason becomes its first 600 characters followed by "…". Reasons
    // of 600 characters or fewer are shown whole.
    return text.size() > kShownChars ? text.left(kShownChars) + QStringLiteral("…") : text;
}

void setBoxText(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setPlainText(text);
}

} // namespace

TextServiceWindow::TextServiceWindow(SettingsStore& store, TextServiceClients& clients, Platform& platform,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_store(store), m_clients(clients), m_platform(platform),
      m_hover(new HoverHelp(this))
{
    // The order matters: connectUi and refreshKeyBox look controls up by name, and refreshKeyBox
    // also uses m_rewriteHelp, which only buildUi creates.
    buildUi();
    connectUi();
    refreshKeyBox();
}

TextServiceWindow::~TextServiceWindow() = default;

QWidget* TextServiceWindow::control(const QString& name) const
{
    return findChild<QWidget*>(name);
}

void TextServiceWindow::connectUi()
{
    auto button = [this](const char* name) { return control<QAbstractButton>(name); };
    connect(control<QComboBox>("组合框伪原创类型"), &QComboBox::currentIndexChanged, this, [this] { refreshKeyBox(); });
    connect(control<QLineEdit>("编辑框伪原创APIKey"), &QLineEdit::textChanged, this, [this] {
        // The guard stops programmatic fills of the key box (from refreshKeyBox or a load) from
        // writing back to the store.
        if (!m_refreshingKey)
            writeKeyBox();
    });
    connect(button("按钮开始调用"), &QAbstractButton::clicked, this, [this] { runSample(); });
    connect(button("按钮批量处理"), &QAbstractButton::clicked, this, [this] { processFolder(); });
    connect(button("按钮复制配置"), &QAbstractButton::clicked, this, [this] { copySettings(); });
    connect(button("按钮粘贴配置"), &QAbstractButton::clicked, this, [this] { pasteSettings(); });
    connect(button("按钮粘贴原文"), &QAbstractButton::clicked, this,
            [this] { setBoxText(control("编辑框原文内容"), QApplication::clipboard()->text()); });
    connect(button("按钮复制结果"), &QAbstractButton::clicked, this,
            [this] { QApplication::clipboard()->setText(boxText(control("编辑框结果内容"))); });
    // Labels are picked by their link text "获取key". Activating one opens its address through the
    // platform.
    for (QLabel* link : findChildren<QLabel*>())
        if (link->text().contains(QStringLiteral("获取key")))
            connect(link, &QLabel::linkActivated, this,
                    [this](const QString& url) { m_platform.openUrl(url.toStdString()); });
}

QLineEdit* TextServiceWindow::addressField(const ServiceHostField& field) const
{
    return qobject_cast<QLineEdit*>(control(toQ(field.key)));
}

QString TextServiceWindow::fingerprint()
{
    // The fingerprint is every persisted control's value plus each address field, one per line, so
    // a change in any of them shows on close.
    QString print = persistControls(this, PersistMode::Fingerprint, nullptr, QString());
    for (const ServiceHostField& f : serviceHostFields())
        print += QLatin1Char('\n') + addressField(f)->text();
    return print;
}

void TextServiceWindow::openWindow()
{
    // m_cancel is reset only when nothing is running; reopening during a run keeps the cancel set
    // by the earlier close.
    if (!m_busy)
        m_cancel = false;
    refreshKeyBox();
    m_refreshingKey = true; // loading the key box restores it, it is no edit
    // Loading can change the type combo box, whose signal calls refreshKeyBox; the flag keeps the
    // key box fill from counting as an edit.
    persistControls(this, PersistMode::Load, &m_store, sectionName());
    m_refreshingKey = false;
    for (const ServiceHostField& f : serviceHostFields())
        addressField(f)->setText(toQ(storedServiceAddress(m_store, f)));
    m_fingerprint = fingerprint();
    // Called again after the load so the key box, label, help and version list match the loaded
    // type, even if the index did not change.
    refreshKeyBox();
    show();
    raise();
    activateWindow();
}

void TextServiceWindow::closeEvent(QCloseEvent* event)
{
    // Work under way ends: the processing after its current file, a request at once.
    if (m_busy) {
        // Setting both flags stops folder processing after the current file and also cuts the
        // current request short.
        m_stop = true;
        m_cancel = true;
    }
    persistControls(this, PersistMode::Save, &m_store, sectionName());
    for (const ServiceHostField& f : serviceHostFields())
        storeServiceAddress(m_store, f, fromQ(addressField(f)->text()));
    const QString now = fingerprint();
    // closedWithChanges fires only when the saved values differ from those the window opened with.
    if (now != m_fingerprint) {
        m_fingerprint = now;
        emit closedWithChanges();
    }
    event->accept();
}

void TextServiceWindow::refreshKeyBox()
{
    const int type = control<QComboBox>("组合框伪原创类型")->currentIndex();
    const std::string section = sectionTextServices();
    std::string key = m_store.readValue(section, rewriteKeyName(type));
    // The word-replacement type reads its current key name with the value under the older key name
    // passed as the fallback argument.
    if (type == 0)
        key = m_store.readValue(section, rewriteKeyName(0),
                                m_store.readValue(section, fromQ(QStringLiteral("编辑框5118智能原创APIKey"))));
    // openWindow already holds the flag while it loads, so the previous value is restored here
    // rather than cleared.
    const bool wasRefreshing = m_refreshingKey; // also called while the controls load
    m_refreshingKey = true;
    control<QLineEdit>("编辑框伪原创APIKey")->setText(toQ(SettingsStore::storedToText(key)));
    m_refreshingKey = wasRefreshing;
    const bool quenby = type == 2;
    control<QLabel>("标签9")->setText(quenby ? QStringLiteral("秘钥：") : QStringLiteral("APIKey:"));
    control<QWidget>("组合框Quenby伪原创版本")->setVisible(quenby);
    m_rewriteHelp->setText(quenby ? QStringLiteral("QuenbyAI伪原创：每次最多处理6000字（含标题和换行），"
                                                   "超出部分按“超出字数”的选择截断、照发或保留为原文。")
                                  : QStringLiteral("5118智能换词/智能改写：每次最多处理5000字（含标题和换行），"
                                                   "超出部分按“超出字数”的选择截断、照发或保留为原文。"));
}

void TextServiceWindow::writeKeyBox()
{
    const int type = control<QComboBox>("组合框伪原创类型")->currentIndex();
    // An empty combo box (index −1) stores nothing.
    if (type < 0)
        return;
    m_store.writeValue(sectionTextServices(), rewriteKeyName(type),
                       SettingsStore::textToStored(fromQ(control<QLineEdit>("编辑框伪原创APIKey")->text())));
}

ServiceSelection TextServiceWindow::selection() const
{
    auto checked = [this](const char* name) {
        auto* b = control<QAbstractButton>(name);
        return b && b->isChecked();
    };
    auto text = [this](const char* name) { return fromQ(boxText(control(QString::fromUtf8(name)))); };

    ServiceSelection s;
    // When none of the other three radios is checked, the first keyword service is chosen.
    s.choice = checked("单选框讯飞分词")     ? ServiceChoice::IflytekKeywords
               : checked("单选框5118分词")   ? ServiceChoice::Keywords5118
               : checked("单选框文章伪原创") ? ServiceChoice::Rewrite
                                             : ServiceChoice::BaiduKeywords;
    TextServiceSettings& v = s.values;
    v.baiduAppId = text("编辑框百度分词APPID");
    v.baiduApiKey = text("编辑框百度分词APIKey");
    v.baiduSecretKey = text("编辑框百度分词SecretKey");
    v.baiduTarget = targetFromRadios(checked("单选框百度标题"), checked("单选框百度内容"));
    v.iflytekAppId = text("编辑框讯飞分词APPID");
    v.iflytekApiKey = text("编辑框讯飞分词APIKey");
    v.iflytekTarget = targetFromRadios(checked("单选框讯飞标题"), checked("单选框讯飞内容"));
    v.coreword5118Key = text("编辑框5118分词APIKey");
    v.coreword5118Target = targetFromRadios(checked("单选框5118标题"), checked("单选框5118内容"));
    // The version list index 0..2 becomes version 1..3.
    v.quenbyVersion = control<QComboBox>("组合框Quenby伪原创版本")->currentIndex() + 1;
    v.rewriteTitleToo = checked("选择框同时伪原创标题");
    // Truncate gives 1 and keep gives 2; the "不处理" radio is not tested and so falls to 0.
    v.overLimitMode = checked("单选框超出截断") ? 1 : checked("单选框超出保留") ? 2 : 0;
    s.rewriteType = control<QComboBox>("组合框伪原创类型")->currentIndex();
    s.rewriteKey = text("编辑框伪原创APIKey");
    for (const ServiceHostField& f : serviceHostFields())
        v.hosts.*f.member = serviceAddress(f, fromQ(addressField(f)->text()));
    return s;
}

TextServiceCall TextServiceWindow::windowCall()
{
    // No log lines and no lock; a closing window cuts a request short.
    return {0, {}, nullptr, [this] { return m_stop.load() || m_cancel.load(); }, &m_cancel};
}

void TextServiceWindow::runSample()
{
    // Ignores the click while a sample run or folder processing is under way.
    if (m_busy)
        return;
    m_busy = true;
    m_stop = false;
    auto* button = control<QAbstractButton>("按钮开始调用");
    button->setText(QStringLiteral("正在调用"));
    const ServiceSelection chosen = selection();
    std::string title = fromQ(boxText(control(QStringLiteral("编辑框原始标题"))));
    std::string body = fromQ(boxText(control(QStringLiteral("编辑框原文内容"))));
    const TextServiceCall call = windowCall();
    std::string result, failure;
    // title and body are passed into the service run, and the result boxes below show them as they
    // stand after it returns.
    runOffUiThread([&] { result = runSelectedService(m_clients, chosen, title, body, call, &failure); }, &m_cancel);
    setBoxText(control(QStringLiteral("编辑框结果标题")), toQ(title));
    setBoxText(control(QStringLiteral("编辑框结果内容")), toQ(body));
    button->setText(kSampleIdle);
    m_busy = false;
    // A failed call says why: the boxes alone would show an empty or an unchanged text.
    if (result.empty() && !m_cancel)
        prompter().message(this, QStringLiteral("调用失败：") + shownReason(failure), windowTitle(),
                           PromptIcon::Warning);
}

void TextServiceWindow::processFolder()
{
    auto* button = control<QAbstractButton>("按钮批量处理");
    // The button's text doubles as its state: any text but the idle one means processing is
    // running, so a click asks it to stop.
    if (button->text() != kFolderIdle) {
        m_stop = true;
        button->setText(QStringLiteral(" 正在停止中，请稍候.."));
        return;
    }
    if (m_busy)
        return;
    const QString folder =
        prompter().folder(this, QStringLiteral("选择文章所在文件夹："), button->property("tag").toString());
    if (folder.isEmpty())
        return;
    button->setProperty("tag", folder);
    m_busy = true;
    m_stop = false;

    const ServiceSelection chosen = selection();
    FolderJob job;
    // The file filter box holds patterns separated by '|'; layout gives it "*.txt|*.htm|*.html" as
    // its default.
    job.files = listArticleFiles(fromQ(folder), fromQ(boxText(control(QStringLiteral("编辑框5119智能原创文件过滤")))));
    job.serviceFolder = serviceFolderName(chosen.choice);
    // Changing the text away from kFolderIdle also makes the next click take the stop branch
    // above.
    button->setText(QStringLiteral(" 总共 %1 篇文章，请稍候..").arg(job.files.size()));
    const TextServiceCall call = windowCall();
    // chosen and call are captured by reference; this holds as long as the job runs only within
    // runOffUiThread below, where they stay alive.
    job.run = [&](std::string& title, std::string& body, std::string& failure) {
        return runSelectedService(m_clients, chosen, title, body, call, &failure);
    };
    // Each file's results reach the window through its event loop; they are dropped once it is gone.
    job.progress = [this](const FolderProgress& p) {
        // The copy of p queued onto the window's thread is what updates the widgets, since the job
        // itself runs on the worker thread.
        QMetaObject::invokeMethod(
            this,
            [this, p] {
                setBoxText(control(QStringLiteral("编辑框结果标题")), toQ(p.title));
                setBoxText(control(QStringLiteral("编辑框结果内容")), toQ(p.body));
                // Once a stop has been asked for, progress no longer overwrites the "正在停止中" text.
                if (!m_stop)
                    control<QAbstractButton>("按钮批量处理")
                        ->setText(QStringLiteral(" (%1:%2) 已成功 %3 篇").arg(p.total).arg(p.index).arg(p.written));
            },
            Qt::QueuedConnection);
    };
    job.stopRequested = [this] { return m_stop.load() || m_cancel.load(); };
    FolderResult result;
    runOffUiThread([&] { result = sq::processFolder(job); }, &m_cancel);
    // Delivers the queued progress updates still pending, so the boxes show the last file before
    // any dialog appears.
    QCoreApplication::sendPostedEvents(this); // the last file's results before the question

    // The failure summary gives counts and only the last failure's reason, shortened by
    // shownReason.
    if (!m_cancel && result.failed > 0)
        prompter().message(this,
                           QStringLiteral("已成功 %1 篇，失败 %2 篇。最后一篇失败的原因：")
                                   .arg(result.written)
                                   .arg(result.failed) +
                               shownReason(result.lastFailure),
                           windowTitle(), PromptIcon::Warning);
    if (!m_cancel && prompter().ask(this, QStringLiteral("批量处理完成！是否立即打开保存目录？"), PromptButtons::YesNo,
                                    windowTitle(), PromptIcon::Question) == PromptAnswer::Yes)
        m_platform.revealInFileManager(result.lastWritten.empty() ? fromQ(folder) : result.lastWritten, false);
    // Restoring kFolderIdle is what lets the next click start a new run instead of stopping.
    button->setText(kFolderIdle);
    m_busy = false;
}

void TextServiceWindow::copySettings()
{
    QApplication::clipboard()->setText(persistControls(this, PersistMode::TextOut, nullptr, QString()));
}

void TextServiceWindow::pasteSettings()
{
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard leaves every control unchanged.
    if (text.isEmpty())
        return;
    persistControls(this, PersistMode::TextIn, nullptr, QString(), {}, text);
    // The pasted key belongs to the pasted rewriting type, as if it had been typed there.
    writeKeyBox();
}

} // namespace sq
