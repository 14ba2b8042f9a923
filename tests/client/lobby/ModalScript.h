#pragma once
// Acts on modal dialogs from inside their own loops: on each tick the next
// action runs on the top modal widget while one is showing. An action may
// block (open a nested dialog): the ticks go on inside the nested loop and
// the next action meets the nested dialog. Once the actions are used up, a
// modal dialog that stays showing is rejected, so a test cannot hang on one.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <vector>

class ModalScript {
public:
    using Action = std::function<void(QWidget& top)>;

    explicit ModalScript(std::vector<Action> actions) : m_Actions(std::move(actions))
    {
        m_Timer.setInterval(5);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Tick(); });
        m_Timer.start();
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    bool Done() const { return m_Next >= m_Actions.size(); }

private:
    // Qt never fires a timer again while its own handler runs, so an action
    // that blocks in a nested loop runs from a timer of its own.
    void Tick()
    {
        QWidget* top = QApplication::activeModalWidget();
        if (m_Running || !top || !top->isVisible())
            return;
        if (m_Next < m_Actions.size()) {
            const size_t index = m_Next++;
            m_Running = true;
            QTimer::singleShot(0, [this, index] {
                m_Running = false;
                if (QWidget* current = QApplication::activeModalWidget())
                    m_Actions[index](*current);
            });
            return;
        }
        // Left open after the script: closed once it has stayed a while, so
        // that an action still finishing its own steps is not cut short.
        m_IdleTicks = top == m_IdleTop ? m_IdleTicks + 1 : 0;
        m_IdleTop = top;
        if (m_IdleTicks >= LeftOpenTicks) {
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
        }
    }

    std::vector<Action> m_Actions;
    size_t m_Next = 0;
    bool m_Running = false;  // an action is posted and has not started
    static constexpr int LeftOpenTicks = 40;
    QWidget* m_IdleTop = nullptr;
    int m_IdleTicks = 0;
    QTimer m_Timer;
};
