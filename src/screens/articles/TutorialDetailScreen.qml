import Vantelo

ArticleDetailScreen {
    newsHeader: false
}
