// Turns one of the shipped HTML guides into the PDF the program opens:
//   drumlo_docs_pdf GUIDE.html GUIDE.pdf
// Runs during the build, without a display.

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    // Exactly two arguments, the HTML guide and the PDF to write; anything else exits with 2,
    // apart from the 1 used for read and write failures.
    if (argc != 3) {
        std::fprintf(stderr, "usage: drumlo_docs_pdf GUIDE.html GUIDE.pdf\n");
        return 2;
    }
    // The offscreen platform lets QGuiApplication start in a build with no display; a platform the
    // caller already set is left alone.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);

    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "drumlo_docs_pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument guide;
    // A fixed font and size, so the PDF's layout does not depend on the build machine's default
    // font.
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(10.5);
    guide.setDefaultFont(body);
    guide.setHtml(QString::fromUtf8(source.readAll()));

    const QString target = QString::fromLocal8Bit(argv[2]);
    {
        QPdfWriter pdf(target);
        // The PDF's title is the HTML title element, which QTextDocument exposes as DocumentTitle.
        pdf.setTitle(guide.metaInformation(QTextDocument::DocumentTitle));
        pdf.setCreator(QStringLiteral("drumlo"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        guide.print(&pdf);
    }
    // QPdfWriter reports no write error, so an empty or missing file afterwards is the sign of
    // failure; QFile::size gives 0 for a missing file too.
    if (QFile(target).size() == 0) {
        std::fprintf(stderr, "drumlo_docs_pdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
