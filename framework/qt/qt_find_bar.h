/*
 * Lets the user search the text of one page. Typing, Enter and the buttons all lead to one search
 * method, which hands the field's text to the page; the page answers later through
 * findTextFinished, and that fills in the counter. Showing the bar again repeats the last search,
 * and ending it clears the marks and returns the focus to the parent. The bar may outlive its
 * page, so the page is tested before each use.
 */
#pragma once
// The find bar of a child web view.
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace fw::qt {

// Our find bar over the top right of a page: searches as the user types, Enter for the next match,
// Shift+Enter for the previous one, Escape or the close button ends the search.
class FindBar : public QFrame {
  public:
    FindBar(QWebEnginePage* page, QWidget* parent) : QFrame(parent), page_(page) {
        setObjectName(QStringLiteral("vyreFindBar"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 4, 4);
        field_ = new QLineEdit(this);
        field_->setPlaceholderText(QStringLiteral("Find in page"));
        field_->setMinimumWidth(220);
        count_ = new QLabel(this);
        auto* prev = new QToolButton(this);
        prev->setText(QStringLiteral("\u2191"));
        prev->setToolTip(QStringLiteral("Previous match"));
        auto* next = new QToolButton(this);
        next->setText(QStringLiteral("\u2193"));
        next->setToolTip(QStringLiteral("Next match"));
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("\u2715"));
        close->setToolTip(QStringLiteral("Close"));
        row->addWidget(field_);
        row->addWidget(count_);
        row->addWidget(prev);
        row->addWidget(next);
        row->addWidget(close);
        // textEdited fires for the user's changes only, not for text set by code.
        QObject::connect(field_, &QLineEdit::textEdited, this, [this] { search({}); });
        QObject::connect(field_, &QLineEdit::returnPressed, this, [this] {
            // The signal carries no key state, so Shift is read from the application.
            search(QApplication::keyboardModifiers() & Qt::ShiftModifier
                       ? QWebEnginePage::FindBackward
                       : QWebEnginePage::FindFlags{});
        });
        QObject::connect(prev, &QToolButton::clicked, this,
                         [this] { search(QWebEnginePage::FindBackward); });
        QObject::connect(next, &QToolButton::clicked, this, [this] { search({}); });
        QObject::connect(close, &QToolButton::clicked, this, [this] { end(); });
        QObject::connect(
            page_, &QWebEnginePage::findTextFinished, this,
            [this](const QWebEngineFindTextResult& r) {
                // Shows the active match and the total, such as "3/12". With an empty field the
                // counter stays blank instead of showing "0/0".
                count_->setText(
                    field_->text().isEmpty()
                        ? QString()
                        : QStringLiteral("%1/%2").arg(r.activeMatch()).arg(r.numberOfMatches()));
            });
        hide();
    }

    void start() {
        place();
        show();
        raise();
        field_->setFocus(Qt::ShortcutFocusReason);
        // The old text is kept but selected, so typing replaces it.
        field_->selectAll();
        if (!field_->text().isEmpty()) {
            search({});
        }
    }

    // Uses the parent's present width, so it must be called again when the parent is resized.
    void place() {
        if (auto* p = parentWidget()) {
            adjustSize();
            // In a parent 1000 wide a bar of 360 lands at 624. In one too narrow it starts at 0,
            // so its left end stays visible.
            move(std::max(0, p->width() - width() - 16), 8);
        }
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The line edit does not use Escape itself, so the key reaches the bar from there too.
        if (e->key() == Qt::Key_Escape) {
            end();
            return;
        }
        QFrame::keyPressEvent(e);
    }

  private:
    void search(QWebEnginePage::FindFlags flags) {
        if (page_) {
            page_->findText(field_->text(), flags);
        }
    }
    void end() {
        if (page_) {
            // Searching for an empty text makes the engine drop its highlights.
            page_->findText(QString());
        }
        count_->clear();
        hide();
        if (auto* p = parentWidget()) {
            p->setFocus(Qt::OtherFocusReason);
        }
    }

    QPointer<QWebEnginePage> page_;
    QLineEdit* field_ = nullptr;
    QLabel* count_ = nullptr;
};

}  // namespace fw::qt
