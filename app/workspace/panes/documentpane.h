#pragma once

#include <QWidget>
#include <memory>

class DocumentActionServices;
class DocumentLauncher;
class DocumentPaneModel;
class PaneRowWidget;
class PaneView;
class WorkScreenState;

/// The document list of the workspace: the rows of DocumentPaneModel, a tap opening the
/// document and a secondary click opening its menu, whose choice the document actions run.
class DocumentPane : public QWidget
{
    Q_OBJECT

public:
    /// state must outlive the pane. Downloads go through the service object, files open in
    /// the system's default application.
    DocumentPane(WorkScreenState &state, QWidget *parent = nullptr);
    /// The same with other services and launcher (tests).
    DocumentPane(WorkScreenState &state, std::shared_ptr<DocumentActionServices> services,
                 std::shared_ptr<DocumentLauncher> launcher, QWidget *parent = nullptr);
    ~DocumentPane() override;

    DocumentPaneModel &model() const { return *m_model; }
    PaneView *view() const { return m_view; }

private:
    void rebuild();
    PaneRowWidget *buildRow(int index);

    DocumentPaneModel *m_model;
    PaneView *m_view;
};
