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
#include "server/ranking_lists.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

const char* const PAGE_PREFIX = "html/";
const char* const RANKING_LIST = "_RANKINGLIST_";
const char* const BACKUP_RANKING_LIST = "_BACKUP_RANKINGLIST_";
// Pages are small; a larger file in the folder is not served.
constexpr size_t MAX_PAGE_SIZE = 1024 * 1024;

std::optional<std::string> ReadPage(const std::string& page, const CServerOptions& options)
{
    if (options.pagesFolder.empty())
        return std::nullopt;
    std::optional<std::string> path = SafeChildPath(options.pagesFolder, page);
    if (!path)
        return std::nullopt;
    std::optional<std::string> bytes = ReadWholeFile(*path);
    if (!bytes || bytes->size() > MAX_PAGE_SIZE)
        return std::nullopt;
    return bytes;
}

void OnReqFileData(CServerSession& session, qnp::bistream& body, ServerServices& services)
{
    qnp::CReqFileData request;
    request.read(body);
    FileTransfer transfer;
    transfer.requestId = request.requestId;
    transfer.name = request.path;
    std::optional<std::string> bytes;
    if (!session.IsLoggedIn()) {
        bytes = std::nullopt;
    } else if (request.path.rfind(PAGE_PREFIX, 0) == 0) {
        bytes = ReadPage(request.path.substr(std::string(PAGE_PREFIX).size()), services.options);
    } else if (request.path == RANKING_LIST) {
        bytes = BuildRankingListJson(services.accounts.RankingRows(RANKING_LIST_ROWS), std::time(nullptr));
        transfer.report = true;
    } else if (request.path == BACKUP_RANKING_LIST && IsAdministrator(session.Player().record)) {
        bytes = BuildRankingListJson(services.accounts.RankingRows(BACKUP_RANKING_LIST_ROWS), std::time(nullptr));
        transfer.report = true;
    }
    if (!bytes) {
        LogSummarised(6, "file refused", session.PeerAddress(), "file \"%s\" refused to %s", LogText(request.path),
                      session.PeerAddress());
        return RefuseFileTransfer(session, request.requestId, request.path);
    }
    SendFileTransfer(session, transfer, *bytes);
}

}  // namespace

void RegisterFileRequestHandlers(CMessageRouter& router, ServerServices& services)
{
    router.On(
        qnp::PID_REQFILEDATA,
        [&services](CServerSession& session, qnp::bistream& body) { OnReqFileData(session, body, services); },
        RefuseOverlongFileRequest);
    router.On(qnp::PID_REPORT_FILEDATA, [](CServerSession& session, qnp::bistream& body) {
        qnp::CReportFileData report;
        report.read(body);
        LogSummarised(6, "file reported received", session.PeerAddress(), "%s reports file %u received",
                      session.PeerAddress(), static_cast<unsigned>(report.requestId));
    });
}
