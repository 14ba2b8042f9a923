/*
 * Answers file-data requests by choosing a prepared file from the request's path, the session's
 * login and its rights, then streaming that file or logging and sending a refusal. Registration
 * creates one ranking-list cache, and the handler's captured shared_ptr shares it across all
 * requests. A second handler logs clients' receipt reports.
 */
#include "server/file_requests.h"

#include <ctime>
#include <optional>
#include <string>

#include "qnp/log.h"
#include "qnp/messages_files.h"
#include "server/account_rights.h"
#include "server/account_store.h"
#include "server/file_transfer.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/ranking_list_files.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/shared_files.h"
#include "util/paths.h"

namespace {

const char* const PAGE_PREFIX = "html/";
const char* const RANKING_LIST = "_RANKINGLIST_";
const char* const BACKUP_RANKING_LIST = "_BACKUP_RANKINGLIST_";
// Pages are small; a larger file in the folder is not served.
constexpr size_t MAX_PAGE_SIZE = 1024 * 1024;

std::shared_ptr<const PreparedFile> PreparedPage(const std::string& page, const ServerServices& services)
{
    const CServerOptions& options = services.options;
    if (options.pagesFolder.empty())
        return nullptr;
    // A name SafeChildPath rejects yields no path and so a null file, which the caller turns into
    // a refusal.
    std::optional<std::string> path = SafeChildPath(options.pagesFolder, page);
    return path ? services.sharedFiles->Get(*path, true, MAX_PAGE_SIZE) : nullptr;
}

void OnReqFileData(CServerSession& session, qnp::bistream& body, ServerServices& services,
                   CRankingListFiles& rankingLists)
{
    qnp::CReqFileData request;
    request.read(body);
    FileTransfer transfer;
    transfer.requestId = request.requestId;
    transfer.name = request.path;
    std::shared_ptr<const PreparedFile> file;
    // A path that matches none of these branches keeps file null. For example,
    // "_BACKUP_RANKINGLIST_" from a non-administrator falls through every test and is refused.
    if (!session.IsLoggedIn()) {
        file = nullptr;
    } else if (request.path.rfind(PAGE_PREFIX, 0) == 0) {
        // Example: "html/help.htm" asks for the page "help.htm", the text after the five-character
        // prefix.
        file = PreparedPage(request.path.substr(std::string(PAGE_PREFIX).size()), services);
    } else if (request.path == RANKING_LIST) {
        // The current time is passed so the cache can decide whether its last built list can be
        // served again.
        file = rankingLists.Get(services.accounts, RANKING_LIST_ROWS, std::time(nullptr));
        transfer.report = true;
    } else if (request.path == BACKUP_RANKING_LIST && IsAdministrator(session.Player().record)) {
        file = rankingLists.Get(services.accounts, BACKUP_RANKING_LIST_ROWS, std::time(nullptr));
        transfer.report = true;
    }
    if (!file) {
        LogSummarised(6, "file refused", session.PeerAddress(), "file \"%s\" refused to %s", LogText(request.path),
                      session.PeerAddress());
        // Refusal ends the handler here, so nothing is sent through SendFileTransfer.
        return RefuseFileTransfer(session, request.requestId, request.path);
    }
    SendFileTransfer(session, transfer, std::move(file));
}

}  // namespace

void RegisterFileRequestHandlers(CMessageRouter& router, ServerServices& services)
{
    // The lambda copies the shared_ptr, so the cache lives as long as the router keeps the
    // handler. services is captured by reference and must outlive the router.
    auto rankingLists = std::make_shared<CRankingListFiles>();
    router.On(
        qnp::PID_REQFILEDATA,
        [&services, rankingLists](CServerSession& session, qnp::bistream& body) {
            OnReqFileData(session, body, services, *rankingLists);
        },
        RefuseOverlongFileRequest);
    router.On(qnp::PID_REPORT_FILEDATA, [](CServerSession& session, qnp::bistream& body) {
        qnp::CReportFileData report;
        report.read(body);
        LogSummarised(6, "file reported received", session.PeerAddress(), "%s reports file %u received",
                      session.PeerAddress(), static_cast<unsigned>(report.requestId));
    });
}
