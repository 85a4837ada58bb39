import Vantelo

ArticleDetailScreen {
    newsHeader: true
}
