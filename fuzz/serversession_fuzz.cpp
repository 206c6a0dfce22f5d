// Hostile clients against one server session: the frame decoder, sign-in and session handling
// and the access rules, over embedded stores that hold another account's case. The first input
// byte says whether the session starts signed in as a stranger; the rest is a sequence of
// messages, each after a two-byte big-endian length. Whatever comes, nothing may crash and no
// answer may carry what only the case's owner may read.

#include "fuzzinput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <backend/auth/abstractaccountstore.h>
#include <backend/auth/authstore.h>
#include <backend/database/documentstore.h>
#include <backend/storage/objectstore.h>
#include <cstdlib>
#include <memory>
#include <openssl/rand.h>
#include <server/framesession.h>
#include <server/hostedbackend.h>
#include <server/servercontext.h>
#include <server/serversettings.h>

namespace {

class Fixture
{
public:
    Fixture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quorvel.*=false"));
        const QString data = m_folder.filePath(QStringLiteral("stores"));
        qv::server::HostedBackend backend;
        backend.documents = qv::backend::DocumentStore::open(data);
        backend.accounts = qv::backend::AuthStore::open(data);
        backend.objects = std::make_shared<qv::backend::ObjectStore>(data);
        qv::server::ServerSettings settings;
        settings.outboxFolder = m_folder.filePath(QStringLiteral("outbox"));
        settings.stateFolder = m_folder.path();
        settings.serviceCredential = randomText();
        settings.sessionCheckMs = 0;
        m_context = std::make_unique<qv::server::ServerContext>(settings, backend);
        m_context->setMailLinkUrl(QUrl(QStringLiteral("http://127.0.0.1:9/auth/action")));

        // The owner's case, its version and its object carry a secret nobody else may see.
        m_secret = QByteArray(24, '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(m_secret.data()), int(m_secret.size()));
        const auto owner =
            backend.accounts->createAccount(QStringLiteral("owner@example.org"), randomText());
        const auto stranger = backend.accounts->createAccount(
            QStringLiteral("stranger@example.org"), QStringLiteral("secret1"));
        if (!owner || !stranger)
            std::abort();
        const QString ownerUid = owner.value().uid;
        backend.documents->set(
            QStringLiteral("cases/secret"),
            qv::ValueMap{{QStringLiteral("caseId"), QStringLiteral("secret")},
                         {QStringLiteral("participants"), qv::ValueList{ownerUid}},
                         {QStringLiteral("note"), m_secret}});
        backend.documents->set(QStringLiteral("versions/v1"),
                               qv::ValueMap{{QStringLiteral("caseId"), QStringLiteral("secret")},
                                            {QStringLiteral("note"), m_secret}});
        backend.documents->set(
            QStringLiteral("users/") + ownerUid,
            qv::ValueMap{{QStringLiteral("email"), QStringLiteral("owner@example.org")}});
        backend.documents->set(QStringLiteral("products/p1"),
                               qv::ValueMap{{QStringLiteral("name"), QStringLiteral("Plan")}});
        const QString file = m_folder.filePath(QStringLiteral("object"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(m_secret) != m_secret.size())
            std::abort();
        out.close();
        if (!backend.objects->upload(QStringLiteral("Root/secret/v1/doc.enc"), file))
            std::abort();
        m_strangerUid = stranger.value().uid;
    }

    qv::server::ServerContext &context() { return *m_context; }
    const QByteArray &secret() const { return m_secret; }
    /// A fresh session of the stranger (an input may sign it out or change its password).
    QByteArray openStrangerSession()
    {
        return m_context->sessions().open(m_strangerUid, QStringLiteral("stranger@example.org"));
    }

    /// Lets the workers finish and their answers arrive.
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
        }
    }

private:
    static QString randomText()
    {
        QByteArray bytes(24, '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size()));
        return QString::fromLatin1(bytes.toHex());
    }

    QTemporaryDir m_folder;
    std::unique_ptr<qv::server::ServerContext> m_context;
    QByteArray m_secret;
    QString m_strangerUid;
};

Fixture &fixture()
{
    static int argc = 1;
    static char name[] = "fuzz_serversession";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Fixture instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &state = fixture();
    if (size == 0)
        return 0;
    bool leaked = false;
    const QByteArray token = (data[0] & 1) ? state.openStrangerSession() : QByteArray();
    {
        qv::server::FrameSession session(state.context(), QStringLiteral("192.0.2.1"),
                                         [&](const QByteArray &frame) {
                                             if (frame.contains(state.secret()))
                                                 leaked = true;
                                         });
        if (!token.isEmpty()) {
            session.receive(qv::backend::Frame::call(1, QStringLiteral("quorvel/auth"),
                                                     QStringLiteral("resume"),
                                                     qv::ValueMap{{QStringLiteral("token"), token}})
                                .encode());
        }
        for (size_t at = 1; at + 2 <= size;) {
            const size_t length = (size_t(data[at]) << 8) | data[at + 1];
            at += 2;
            const size_t taken = std::min(length, size - at);
            session.receive(qv_fuzz::inputBytes(data + at, taken));
            at += taken;
            Fixture::settle();
        }
        Fixture::settle();
    }
    Fixture::settle();
    state.context().sessions().close(token);
    if (leaked)
        std::abort();
    return 0;
}
