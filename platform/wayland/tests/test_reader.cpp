// A reader for the end-to-end tests, like the Windows test reader: a window with a previous-page
// and a next-page button at fixed places and a page number, that writes every event of interest
// to stdout, one line each, flushed:
//   ready                    the window is shown
//   page N                   a button turned the page
//   clicked prev|next NS     a button was clicked, at NS on the monotonic clock (ns)
//   key NAME MODS            a key reached the window (MODS: "-" or e.g. shift+ctrl)
//   keyed NS                 right after each key line: when it arrived (ns, monotonic)
// Its app_id is the first argument (lumart-test-reader by default).
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

qint64 monotonicNs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

class Reader final : public QWidget {
public:
    Reader() {
        setFixedSize(640, 480);
        prev_ = new QPushButton(QStringLiteral("<"), this);
        next_ = new QPushButton(QStringLiteral(">"), this);
        prev_->setGeometry(40, 400, 80, 40);
        next_->setGeometry(520, 400, 80, 40);
        prev_->setFocusPolicy(Qt::NoFocus);
        next_->setFocusPolicy(Qt::NoFocus);
        label_ = new QLabel(this);
        label_->setGeometry(0, 150, 640, 120);
        label_->setAlignment(Qt::AlignCenter);
        QFont font = label_->font();
        font.setPixelSize(96);
        label_->setFont(font);
        connect(prev_, &QPushButton::clicked, this, [this] { turn(-1, prev_, "prev"); });
        connect(next_, &QPushButton::clicked, this, [this] { turn(+1, next_, "next"); });
        setPage(1);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QString name;
        switch (event->key()) {
            case Qt::Key_Left:
                name = QStringLiteral("Left");
                break;
            case Qt::Key_Right:
                name = QStringLiteral("Right");
                break;
            case Qt::Key_Up:
                name = QStringLiteral("Up");
                break;
            case Qt::Key_Down:
                name = QStringLiteral("Down");
                break;
            default:
                return;
        }
        QStringList mods;
        const auto m = event->modifiers();
        if (m & Qt::ShiftModifier) mods << QStringLiteral("shift");
        if (m & Qt::ControlModifier) mods << QStringLiteral("ctrl");
        if (m & Qt::AltModifier) mods << QStringLiteral("alt");
        if (m & Qt::MetaModifier) mods << QStringLiteral("super");
        say(QStringLiteral("key %1 %2")
                .arg(name, mods.isEmpty() ? QStringLiteral("-") : mods.join('+')));
        say(QStringLiteral("keyed %1").arg(monotonicNs()));
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, this, [] { say(QStringLiteral("ready")); });
    }

private:
    void turn(int by, QPushButton*, const char* which) {
        say(QStringLiteral("clicked %1 %2").arg(QLatin1String(which)).arg(monotonicNs()));
        setPage(page_ + by);
        say(QStringLiteral("page %1").arg(page_));
    }
    void setPage(int page) {
        page_ = page;
        label_->setText(QString::number(page_));
    }
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* label_ = nullptr;
    int page_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                                 : QStringLiteral("lumart-test-reader"));
    Reader reader;
    reader.setWindowTitle(QStringLiteral("Okuyucu"));
    reader.show();
    return application.exec();
}
