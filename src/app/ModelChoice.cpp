// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelChoice.h"

#include "ErrorBox.h"
#include "GLView.h"
#include "Operator.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

const SettingsFile::Key<QString> ModelChoice::Chosen{"view/model", "the model file shown"};
const SettingsFile::Key<bool> ModelChoice::AxesShown{"view/axes", "whether the axes are shown"};

ModelChoice::ModelChoice(GLView *view, const ModelVertexArray *aircraft, QWidget *owner)
    : m_view(view), m_aircraft(aircraft), m_owner(owner)
{
    m_view->setAxisLabels(ViewScene::channelLabels());
    connect(&m_loader, &ModelLoader::loaded, this, &ModelChoice::loaded);
    connect(&m_loader, &ModelLoader::refused, this,
            [this](const QString &path, ModelImport::Refusal, const QString &message,
                   const QStringList &notes) { refused(path, message, notes); });
    connect(&m_loader, &ModelLoader::progressed, this, [this](const QString &path, int permille) {
        emit progressNoteChanged(QStringLiteral("Loading “%1”… %2%")
                                     .arg(Operator::shown(QFileInfo(path).fileName()))
                                     .arg(permille / 10));
    });
}

void ModelChoice::start(const QString &fromCommandLine)
{
    m_view->setAxesShown(m_settings.value(AxesShown).value_or(false));
    if (!fromCommandLine.isEmpty()) {
        load(fromCommandLine, Origin::CommandLine);
        return;
    }
    const QString remembered = m_settings.value(Chosen).value_or(QString());
    if (remembered.isEmpty())
        return;
    if (!QFileInfo::exists(remembered)) {
        Operator::say(QStringLiteral("the model kept from the last run, %1, is gone: the aircraft is shown "
                                     "(\"Default model\" in the view's menu forgets it)")
                          .arg(Operator::shown(QDir::toNativeSeparators(remembered))));
        return;
    }
    load(remembered, Origin::Remembered);
}

void ModelChoice::addMenuEntries(QMenu *menu)
{
    m_axesAction = menu->addAction(QStringLiteral("Show axes"));
    m_axesAction->setObjectName(QStringLiteral("showAxesAction"));
    m_axesAction->setCheckable(true);
    connect(m_axesAction, &QAction::triggered, this, &ModelChoice::setAxesShown);
    QAction *model = menu->addAction(QStringLiteral("Model…"));
    model->setObjectName(QStringLiteral("modelAction"));
    connect(model, &QAction::triggered, this, &ModelChoice::chooseFile);
    m_defaultAction = menu->addAction(QStringLiteral("Default model"));
    m_defaultAction->setObjectName(QStringLiteral("defaultModelAction"));
    connect(m_defaultAction, &QAction::triggered, this, &ModelChoice::useDefault);
    // Whatever changed since, the menu shows it as it opens.
    connect(menu, &QMenu::aboutToShow, this, &ModelChoice::updateMenu);
    updateMenu();
}

void ModelChoice::updateMenu()
{
    if (m_axesAction)
        m_axesAction->setChecked(m_view->axesShown());
    if (m_defaultAction)
        m_defaultAction->setEnabled(!m_shown.isEmpty() || m_loader.loading());
}

void ModelChoice::chooseFile()
{
    const QString folder = m_shown.isEmpty() ? QString() : QFileInfo(m_shown).absolutePath();
    const QString filter =
        QStringLiteral("Models (%1)").arg(ModelImport::nameFilters().join(QLatin1Char(' ')));
    const QString path = QFileDialog::getOpenFileName(m_owner, QStringLiteral("Model"), folder, filter);
    if (!path.isEmpty())
        choose(path);
}

void ModelChoice::choose(const QString &path)
{
    load(path, Origin::Menu);
}

void ModelChoice::load(const QString &path, Origin origin)
{
    m_origin = origin;
    m_loader.load(QFileInfo(path).absoluteFilePath());
    updateMenu();
}

void ModelChoice::loaded(const QString &path, const std::shared_ptr<const ModelMesh> &mesh,
                         const QStringList &notes)
{
    for (const QString &note : notes)
        Operator::say(note);
    show(path, mesh);
    if (m_origin != Origin::Remembered)
        m_settings.setValue(Chosen, path);
    emit progressNoteChanged(QString());
}

void ModelChoice::refused(const QString &, const QString &message, const QStringList &notes)
{
    for (const QString &note : notes)
        Operator::say(note);
    const bool shownOld = !m_shown.isEmpty();
    Operator::say(m_origin == Origin::Menu || shownOld ? message + QStringLiteral(" The model shown stays.")
                                                       : message + QStringLiteral(" The aircraft is shown."));
    emit progressNoteChanged(QString());
    updateMenu();
    if (m_origin == Origin::Menu)
        ErrorBox::show(message);
}

void ModelChoice::useDefault()
{
    m_loader.cancel();
    emit progressNoteChanged(QString());
    if (!m_shown.isEmpty())
        show(QString(), std::make_shared<const ModelMesh>(ModelMesh::fighter(*m_aircraft)));
    m_settings.remove(Chosen);
    updateMenu();
}

void ModelChoice::setAxesShown(bool shown)
{
    m_view->setAxesShown(shown);
    emit viewChanged();
    m_settings.setValue(AxesShown, shown);
    updateMenu();
}

void ModelChoice::show(const QString &path, const std::shared_ptr<const ModelMesh> &mesh)
{
    m_shown = path;
    m_view->setModel(mesh);
    emit viewChanged();
    updateMenu();
    emit modelShown(path);
}
