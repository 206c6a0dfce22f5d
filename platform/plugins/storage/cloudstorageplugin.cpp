/*
 * Serves the storage channel's three file methods against the default backend app. A call either
 * goes to a server deployment through forward, which uses RemoteTransfer for file copies, or runs
 * locally. Locally, fault switches and the name check come first; then an object store is opened
 * and the operation runs on a worker thread, with a QFutureWatcher bringing the result back to
 * this object's thread to answer.
 */
#include "cloudstorageplugin.h"

#include <QFutureWatcher>
#include <QtConcurrent>
#include <backend/core/backendapp.h>
#include <backend/stores/storefactory.h>
#include <engine/methodchannel.h>
#include <memory>
#include <plugins/remote/remotebackend.h>
#include <plugins/storage/remotetransfer.h>

namespace {

using qv::Value;
using qv::backend::AbstractObjectStore;
using qv::backend::BackendApp;
using qv::backend::Result;
using qv::engine::MethodCall;
using qv::engine::MethodResponder;

class CloudStoragePlugin : public QObject
{
public:
    explicit CloudStoragePlugin(qv::engine::BinaryMessenger *messenger)
        : m_channel(messenger, QStringLiteral("quorvel/storage"))
    {
        m_channel.setMethodCallHandler(
            [this](const MethodCall &call, const MethodResponder &r) { handle(call, r); });
    }

    // The handler captures this, so it is cleared before the object goes.
    ~CloudStoragePlugin() override { m_channel.setMethodCallHandler({}); }

private:
    void handle(const MethodCall &call, const MethodResponder &responder)
    {
        const bool put = call.method == QLatin1String("putFile");
        const bool get = call.method == QLatin1String("writeToFile");
        const bool remove = call.method == QLatin1String("deleteObject");
        // Method names are checked before anything else, so an unknown one gets notImplemented
        // even without an app.
        if (!put && !get && !remove) {
            responder.notImplemented();
            return;
        }
        BackendApp *app = BackendApp::defaultApp();
        if (!app) {
            responder.error(QStringLiteral("no-app"),
                            QStringLiteral("The default backend app has not been initialised; "
                                           "initialise it before using storage."));
            return;
        }
        const qv::ValueMap &args = call.arguments.toMap();
        const QString path = args.value(QStringLiteral("path")).toString();
        const QString localFile = args.value(QStringLiteral("localFile")).toString();
        // With a remote backend every method is forwarded, and no local check or store is used.
        if (qv::plugins::RemoteBackend *remote = qv::plugins::RemoteBackend::of(app)) {
            forward(remote, call.method, path, localFile, responder);
            return;
        }
        // A failure registered in the app's fault switches under "storage/" plus the method and
        // this path answers the call in place of the real operation.
        if (auto failure =
                app->faultSwitches().take(QStringLiteral("storage/") + call.method, path)) {
            responder.error(failure->code, failure->message);
            return;
        }
        if (auto failure = AbstractObjectStore::checkName(path)) {
            responder.error(failure->code, failure->message);
            return;
        }
        QString openError;
        const std::shared_ptr<const AbstractObjectStore> store =
            qv::backend::StoreFactory::objects(app->settings(), &openError);
        if (!store) {
            responder.error(QStringLiteral("unavailable"), openError);
            return;
        }
        // Parented to this plugin, so a watcher still pending is deleted with it; otherwise it
        // deletes itself after answering.
        auto *watcher = new QFutureWatcher<Result<void>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, responder] {
            const Result<void> result = watcher->result();
            if (result)
                responder.success();
            else
                responder.error(result.failure().code, result.failure().message);
            watcher->deleteLater();
        });
        // The store is captured by shared pointer, which keeps it open until the operation ends.
        // Neither put nor get means deleteObject.
        watcher->setFuture(QtConcurrent::run([store, path, localFile, put, get] {
            if (put)
                return store->upload(path, localFile);
            if (get)
                return store->download(path, localFile);
            return store->remove(path);
        }));
    }

    static void forward(qv::plugins::RemoteBackend *remote, const QString &method,
                        const QString &path, const QString &localFile,
                        const MethodResponder &responder)
    {
        using qv::plugins::RemoteTransfer;
        // RemoteTransfer takes a QPointer so its coroutine can notice the backend being destroyed
        // between awaited calls.
        const QPointer<qv::plugins::RemoteBackend> guard(remote);
        const auto answer = [responder](const qv::engine::MethodResult &result) {
            if (result.isError())
                responder.error(result.error().code, result.error().message);
            else
                responder.success();
        };
        // Deletion needs no file data, so it is a single call with the path.
        if (method == QLatin1String("deleteObject")) {
            remote->call(QStringLiteral("quorvel/storage"), method,
                         qv::ValueMap{{QStringLiteral("path"), path}}, answer);
            return;
        }
        auto transfer = method == QLatin1String("putFile")
                            ? RemoteTransfer::upload(guard, path, localFile)
                            : RemoteTransfer::download(guard, path, localFile);
        QCoro::connect(std::move(transfer), remote, answer);
    }

    qv::engine::MethodChannel m_channel;
};

} // namespace

void registerCloudStoragePlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(std::make_unique<CloudStoragePlugin>(registrar->messenger()));
}
