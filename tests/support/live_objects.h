// The QObjects made while a LiveObjects is installed and not destroyed yet, seen through the
// toolkit's object hooks (the ones inspection tools use), so that a test can show that repeated work
// leaves no object behind.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include <mutex>
#include <set>

extern quintptr Q_CORE_EXPORT qtHookData[];

namespace zelvo::testing {

class LiveObjects {
public:
    LiveObjects() {
        previousAdd_ = qtHookData[kAddObject];
        previousRemove_ = qtHookData[kRemoveObject];
        {
            std::lock_guard lock(mutex());
            made().clear();
        }
        qtHookData[kAddObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[kRemoveObject] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveObjects() {
        qtHookData[kAddObject] = previousAdd_;
        qtHookData[kRemoveObject] = previousRemove_;
    }
    LiveObjects(const LiveObjects&) = delete;
    LiveObjects& operator=(const LiveObjects&) = delete;

    // The class names of the objects made since installation that are still alive, leaving out the
    // worker threads of a thread pool (and what lives in them), which come and go on their own timer.
    std::multiset<std::string> classNames() const {
        std::multiset<std::string> names;
        std::lock_guard lock(mutex());
        for (QObject* object : made()) {
            if (qobject_cast<QThread*>(object) || object->thread() != QCoreApplication::instance()->thread()) continue;
            names.insert(object->metaObject()->className());
        }
        return names;
    }

private:
    // The hook slots of the toolkit's hook table (its layout is fixed across versions).
    static constexpr int kAddObject = 3;
    static constexpr int kRemoveObject = 4;

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::set<QObject*>& made() {
        static std::set<QObject*> objects;
        return objects;
    }
    static void added(QObject* object) {
        std::lock_guard lock(mutex());
        made().insert(object);
    }
    static void removed(QObject* object) {
        std::lock_guard lock(mutex());
        made().erase(object);
    }

    quintptr previousAdd_ = 0;
    quintptr previousRemove_ = 0;
};

}  // namespace zelvo::testing
