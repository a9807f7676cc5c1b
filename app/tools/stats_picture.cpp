// Renders the statistics window over a data folder's statistics into a PNG
// file, for scripts that show what a run stored (scripts/demo).
//   velmora_stats_picture <data folder> <picture.png>
#include <QApplication>
#include <QImage>
#include <cstdio>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/stats/uDMStats.h"
#include "app/ui/uFrmStats.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora_stats_picture <data folder> <picture.png>\n");
        return 2;
    }
    QApplication app(argc, argv);
    auto previous = velmora::InstallLangProvider(std::make_unique<velmora::TBrelmMultiLanguageProvider>());
    velmora::LangProvider()->SetLangFromCode(QStringLiteral("nl_NL"));
    int rc = 1;
    {
        velmora::TDMStatsOptions options = velmora::ProgramStatsOptions();
        options.dataFolder = argv[1];
        velmora::TDMStats store(options);
        if (!store.isOpen()) {
            std::fprintf(stderr, "no statistics: %s\n", store.lastError().c_str());
        } else {
            velmora::TFrmStats window(store);
            window.show();
            QApplication::processEvents();
            rc = window.grab().toImage().save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
        }
    }
    velmora::InstallLangProvider(std::move(previous));
    return rc;
}
